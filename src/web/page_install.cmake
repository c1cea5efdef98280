# The page in the native build's install tree, in the window's component:
# share/lakereport/web/lakereport.html. scripts/build-web builds it in its
# own emscripten tree and then sets LAKEREPORT_WEB_PAGE here, which also
# turns on the page's tests (tests/web).
set(LAKEREPORT_WEB_PAGE "" CACHE FILEPATH "The page built by scripts/build-web; empty: no page installed or tested")
set(LAKEREPORT_WEB_PAGE_DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/web)
if(LAKEREPORT_WEB_PAGE AND LAKEREPORT_WITH_GUI)
  install(FILES ${LAKEREPORT_WEB_PAGE} DESTINATION ${LAKEREPORT_WEB_PAGE_DESTINATION} COMPONENT ${LAKEREPORT_WINDOW_COMPONENT})
endif()
