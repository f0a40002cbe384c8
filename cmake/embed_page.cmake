# Copies the built editor page to where the page's object reads it, only when
# it changed (so the object is rebuilt only then), and fails the build with a
# clear message when the page has not been built: a program without its
# editor page is never made.
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "The editor page ${PAGE} is missing: run 'npm ci && npm run build' in web/ "
                      "(tools/run.sh and tools/test.sh do this) before building the program.")
endif()
file(SIZE "${PAGE}" page_size)
if(page_size EQUAL 0)
  message(FATAL_ERROR "The editor page ${PAGE} is empty: build it again in web/.")
endif()
file(COPY_FILE "${PAGE}" "${DEST}" ONLY_IF_DIFFERENT)
