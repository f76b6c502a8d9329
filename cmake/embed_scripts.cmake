# Writes OUTPUT, a C++ source defining tolvik::cli::<name>Script for each
# NAME=FILE pair in SCRIPTS, as the bytes of the file. Run at build time, so
# the completion scripts stay real files that shell linters can read.
set(text "// Generated from src/cli/scripts by cmake/embed_scripts.cmake.\n")
string(APPEND text "#include \"cli/scripts.h\"\n\nnamespace tolvik::cli {\n")
foreach(pair IN LISTS SCRIPTS)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" body)
  if(body MATCHES "\\)SCRIPT\"")
    message(FATAL_ERROR "${file} contains the raw string's end mark")
  endif()
  string(APPEND text "\nconst std::string_view ${name}Script = R\"SCRIPT(${body})SCRIPT\";\n")
endforeach()
string(APPEND text "\n}  // namespace tolvik::cli\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
