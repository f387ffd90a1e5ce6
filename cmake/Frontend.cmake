# The page: built by Vite from frontend/ into the build folder and embedded into both
# programs as the library kelvarinth_page (namespace kelvarinth::page).
set(PAGE_SRC ${CMAKE_SOURCE_DIR}/frontend)
set(PAGE_OUT ${CMAKE_BINARY_DIR}/page/dist)
set(PAGE_LIST ${CMAKE_BINARY_DIR}/page/files.txt)
file(GLOB_RECURSE PAGE_INPUTS CONFIGURE_DEPENDS
  ${PAGE_SRC}/src/* ${PAGE_SRC}/public/* ${PAGE_SRC}/index.html ${PAGE_SRC}/package.json
  ${PAGE_SRC}/package-lock.json ${PAGE_SRC}/vite.config.* ${PAGE_SRC}/tsconfig*.json)
add_custom_command(OUTPUT ${PAGE_LIST}
  COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${PAGE_SRC} -DOUT_DIR=${PAGE_OUT} -DLIST_FILE=${PAGE_LIST}
          "-DMAKER_SITE_URL=${KELVARINTH_MAKER_SITE_URL}" "-DMAKER_SITE_LABEL=${KELVARINTH_MAKER_SITE_LABEL}"
          "-DMAKER_PHONE=${KELVARINTH_MAKER_PHONE}"
          -P ${CMAKE_SOURCE_DIR}/cmake/BuildFrontend.cmake
  DEPENDS ${PAGE_INPUTS} ${CMAKE_SOURCE_DIR}/cmake/BuildFrontend.cmake ${CMAKE_BINARY_DIR}/generated/deployment.hpp
  COMMENT "Building the page with Vite"
  USES_TERMINAL)
kelvarinth_embed(TARGET kelvarinth_page NAMESPACE kelvarinth::page ROOT ${PAGE_OUT} LISTFILE ${PAGE_LIST})
