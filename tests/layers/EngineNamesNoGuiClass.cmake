cmake_minimum_required(VERSION 3.16)
# Run by CTest (cmake -DENGINE_DIR=<src/engine or src/formats> -DGUI_MODULE_DIR=<JUCE's juce_gui_basics> -P):
# fails, naming the file and the line, where a file of the engine names a class of JUCE's GUI
# module (juce::MouseEvent, juce::Component, ...) or declares one ahead. The plug-in module the
# engine builds on brings that module along, so only a look at the text finds such a use.
file(GLOB_RECURSE files ${ENGINE_DIR}/*.h ${ENGINE_DIR}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "No engine files in \"${ENGINE_DIR}\"")
endif()

# The module's own classes: those its headers declare at the head of a line (nested ones, such
# as Button::Listener, are only reached through these).
file(GLOB_RECURSE gui_headers ${GUI_MODULE_DIR}/*.h)
set(classes)
foreach(header ${gui_headers})
  file(STRINGS ${header} heads REGEX "^(class|struct)[ \t]+JUCE_API[ \t]+[A-Za-z_][A-Za-z0-9_]*")
  foreach(head ${heads})
    if(head MATCHES "^(class|struct)[ \t]+JUCE_API[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND classes ${CMAKE_MATCH_2})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES classes)
list(LENGTH classes count)
if(count LESS 100 OR NOT "MouseEvent" IN_LIST classes OR NOT "Component" IN_LIST classes)
  message(FATAL_ERROR "Found only ${count} classes in \"${GUI_MODULE_DIR}\": not JUCE's GUI module?")
endif()
list(JOIN classes "|" alternatives)

set(found)
foreach(file ${files})
  # juce::MouseEvent anywhere, or a declaration of one ahead: namespace juce { class MouseEvent; }
  file(STRINGS ${file} lines REGEX "juce::(${alternatives})([^A-Za-z0-9_]|$)|namespace juce.*(class|struct)[ \t]+(${alternatives})[ \t]*;")
  file(RELATIVE_PATH name ${ENGINE_DIR}/.. ${file})
  foreach(line ${lines})
    string(REPLACE ";" "" line "${line}")   # a list's separator
    string(STRIP "${line}" line)
    list(APPEND found "${name}: ${line}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "The engine names a class of JUCE's GUI module:\n  ${text}")
endif()
