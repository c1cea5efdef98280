# A target's own headers. Includes name their folder from src/
# ("core/base/byte_source.h", "batch/options.h"); a target's include folder
# in the build tree holds only a link to its own source folder, so that a
# user of the target sees that folder's headers and, through the target's
# PUBLIC links, those of the targets it links, and no other folder of src/.
function(lakereport_own_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/headers/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
