# Runs the page's production build into OUT_DIR and writes the list of its files to
# LIST_FILE (one path a line, relative to OUT_DIR), for the embedding step.
# Invoked as: cmake -DSRC_DIR=... -DOUT_DIR=... -DLIST_FILE=... -P BuildFrontend.cmake
if(NOT EXISTS ${SRC_DIR}/package.json)
  message(FATAL_ERROR "no frontend at ${SRC_DIR}")
endif()
if(NOT EXISTS ${SRC_DIR}/node_modules)
  execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY ${SRC_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${SRC_DIR}")
  endif()
endif()
# The page's share of the deployment settings, read by frontend/src/deployment.ts.
set(ENV{VITE_MAKER_SITE_URL} "${MAKER_SITE_URL}")
set(ENV{VITE_MAKER_SITE_LABEL} "${MAKER_SITE_LABEL}")
set(ENV{VITE_MAKER_PHONE} "${MAKER_PHONE}")
execute_process(COMMAND npx vite build --outDir ${OUT_DIR} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${SRC_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the frontend build failed")
endif()
file(GLOB_RECURSE files RELATIVE ${OUT_DIR} ${OUT_DIR}/*)
list(SORT files)
list(JOIN files "\n" text)
file(WRITE ${LIST_FILE}.tmp "${text}\n")
file(RENAME ${LIST_FILE}.tmp ${LIST_FILE})
