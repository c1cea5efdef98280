# fish completion for lakereport-batch: the options, the folders of --dir
# and --out-dir, the files of --out and --plot, the formats of
# --plot-format, and --lake with the numbers and names of the lakes in
# lakes.lst of the data folder (that of --dir on the line, or the working
# folder).

function __lakereport_batch_lakes
    set -l dir .
    set -l tokens (commandline -opc)
    for i in (seq (count $tokens))
        switch $tokens[$i]
            case -d --dir
                if test $i -lt (count $tokens)
                    set dir $tokens[(math $i + 1)]
                end
            case '--dir=*'
                set dir (string replace -- --dir= '' $tokens[$i])
            case '-d?*'
                set dir (string sub -s 3 -- $tokens[$i])
        end
    end
    test -r $dir/lakes.lst; or return
    set -l n 0
    # Lines end in CR LF; the list holds 100 lakes at most.
    for name in (string replace -r '\r$' '' <$dir/lakes.lst)
        set n (math $n + 1)
        test $n -le 100; or break
        printf '%s\t%s\n' $n $name
        printf '%s\t%s\n' $name "lake $n"
    end
end

complete -c lakereport-batch -f
complete -c lakereport-batch -s h -l help -d 'print the help and exit'
complete -c lakereport-batch -s V -l version -d 'print the version and the licence, and exit'
complete -c lakereport-batch -s d -l dir -x -a '(__fish_complete_directories (commandline -ct))' -d 'folder of lakes.lst and lake.dat'
complete -c lakereport-batch -s l -l lake -x -a '(__lakereport_batch_lakes)' -d 'the lake: its number or name'
complete -c lakereport-batch -s a -l all -d 'one report for each lake of lakes.lst'
complete -c lakereport-batch -s c -l check -d 'check the files and write no report'
complete -c lakereport-batch -s s -l seed -x -d 'state of the random generator (0 to 4294967295)'
complete -c lakereport-batch -s o -l out -r -F -d 'report file, - for standard output'
complete -c lakereport-batch -l out-dir -x -a '(__fish_complete_directories (commandline -ct))' -d 'folder for lake-001.txt, ...'
complete -c lakereport-batch -s p -l plot -r -F -d 'also a picture of the block: .svg, .png or .pdf'
complete -c lakereport-batch -l plot-format -x -a 'svg png pdf' -d 'also a picture of each block'
complete -c lakereport-batch -l format -x -a 'text csv json' -d 'the report as text, CSV or JSON'
complete -c lakereport-batch -l at -x -d 'the volume and area at each level (m)'
complete -c lakereport-batch -l table -x -d 'the same from FROM to TO every STEP: FROM:TO:STEP'
complete -c lakereport-batch -s q -l quiet -d 'no progress line, no summary of --all, no seed said'
