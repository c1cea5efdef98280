# The page in the native build's install tree: share/lakereport/web/lakereport.html.
# scripts/build-web builds it in its own emscripten tree; the install takes
# it from there when it has been built.
set(LAKEREPORT_WEB_PAGE ${PROJECT_SOURCE_DIR}/build-web/lakereport.html CACHE FILEPATH
  "The page built by scripts/build-web, installed when it exists")
set(LAKEREPORT_WEB_COMPONENT web CACHE STRING "The install component that holds the page")
install(FILES ${LAKEREPORT_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/web
        COMPONENT ${LAKEREPORT_WEB_COMPONENT} OPTIONAL)
