# Copies the built editor page beside the program when it has been built.
if(EXISTS "${PAGE}")
  file(COPY_FILE "${PAGE}" "${DEST}" ONLY_IF_DIFFERENT)
else()
  message(STATUS "No editor page at ${PAGE}: run 'npm ci && npm run build' in web/")
endif()
