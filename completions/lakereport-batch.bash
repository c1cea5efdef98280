# bash completion for lakereport-batch                     -*- shell-script -*-
# Completes the options, the folders of --dir and --out-dir, the files of
# --out and --plot, the formats of --plot-format and --format, and --lake with the
# numbers and names of the lakes in lakes.lst of the data folder (that of
# --dir on the line, or the working folder).

# Prints the number and the name of each lake of the data folder, one a line.
_lakereport_batch_lakes() {
  local dir=. i word
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $word in
      -d | --dir) dir=${words[i + 1]} ;;
      --dir=*) dir=${word#--dir=} ;;
      -d?*) dir=${word#-d} ;;
    esac
  done
  dir=${dir/#\~/$HOME}
  [[ -r $dir/lakes.lst ]] || return
  local n=0 name
  # Lines end in CR LF; the list holds 100 lakes at most.
  while ((n < 100)) && IFS= read -r name || [[ -n $name ]]; do
    ((n++ < 100)) || break
    printf '%s\n%s\n' "$n" "${name%$'\r'}"
  done <"$dir/lakes.lst"
}

_lakereport_batch() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    -h | --help | -V | --version | -s | --seed | --at | --table)
      return
      ;;
    -d | --dir | --out-dir)
      _filedir -d
      return
      ;;
    -o | --out)
      _filedir
      return
      ;;
    -p | --plot)
      _filedir '@(svg|png|pdf)'
      return
      ;;
    --plot-format)
      COMPREPLY=($(compgen -W 'svg png pdf' -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W 'text csv json' -- "$cur"))
      return
      ;;
    -l | --lake)
      local typed=$cur lake
      [[ $typed == [\"\']* ]] && typed=${typed:1}
      COMPREPLY=()
      while IFS= read -r lake; do
        [[ $lake == "$typed"* ]] && COMPREPLY+=("$lake")
      done < <(_lakereport_batch_lakes)
      # Quoted as file names are: a name with blanks stays one word.
      compopt -o filenames 2>/dev/null
      return
      ;;
  esac
  $split && return

  COMPREPLY=($(compgen -W '-h --help -V --version -d --dir -l --lake -a --all -c --check -s --seed
    -o --out --out-dir -p --plot --plot-format --format --at --table -q --quiet' -- "$cur"))
  [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
} &&
  complete -F _lakereport_batch lakereport-batch

# ex: filetype=sh
