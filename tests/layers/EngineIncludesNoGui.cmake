# Run by CTest (cmake -DENGINE_DIR=<src/engine or src/formats> -P): fails, naming the file and the line, where
# a file of the engine includes a GUI module of JUCE itself. The plug-in module the engine builds
# on brings them along; the engine's own code draws nothing.
file(GLOB_RECURSE files ${ENGINE_DIR}/*.h ${ENGINE_DIR}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "No engine files in \"${ENGINE_DIR}\"")
endif()

set(found)
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]juce_gui_(basics|extra)/")
  file(RELATIVE_PATH name ${ENGINE_DIR}/.. ${file})
  foreach(line ${lines})
    list(APPEND found "${name}: ${line}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "The engine includes a GUI module of JUCE:\n  ${text}")
endif()
