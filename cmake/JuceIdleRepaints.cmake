# JUCE 7.0.5 paces each window's repaints on Linux with a timer at the display's refresh rate
# (100 Hz where the display names none, as under Xvfb) that runs for as long as the window
# exists, whether anything needs painting or not: two wake-ups of the program per tick and
# window, the larger part of what an untouched program costs. juce_lib compiles a copy of
# juce_gui_basics whose window timer stops once nothing is left to paint and no one listens for
# the blank, and starts again with the next repaint (an uncovered window asks for one too).
#
# deduvave_juce_idle_repaints(): whatever links juce_gui_basics compiles the copy instead of the
# module's own source (here only juce_lib does). Configuring fails if the module's text is not the one the change was made for.
function(deduvave_juce_idle_repaints)
  get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
  set(original "")
  foreach(source ${sources})
    if(source MATCHES "/juce_gui_basics/juce_gui_basics\\.cpp$")
      set(original ${source})
    endif()
  endforeach()
  if(NOT original)
    message(FATAL_ERROR "juce_gui_basics.cpp not among the module's sources")
  endif()
  get_filename_component(module_dir ${original} DIRECTORY)
  set(copy_dir ${CMAKE_BINARY_DIR}/juce_idle_repaints/juce_gui_basics)

  file(READ ${module_dir}/native/juce_linux_Windowing.cpp text)

  # Each change: the text it replaces (found exactly once) and the text that replaces it.
  set(from_1 "    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }")
  set(to_1 "    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
    }")
  set(from_2 "        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }")
  set(to_2 "        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        // Rest until the next repaint when nothing is left to paint and no one waits for the blank.
        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->hasNothingToPaint()))
            vBlankManager.stopTimer();
    }")
  set(from_3 "        void repaint (Rectangle<int> area)
        {")
  set(to_3 "        bool hasNothingToPaint() const
        {
            return regionsNeedingRepaint.isEmpty()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void repaint (Rectangle<int> area)
        {")

  foreach(i 1 2 3)
    string(FIND "${text}" "${from_${i}}" first)
    string(FIND "${text}" "${from_${i}}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
      message(FATAL_ERROR "JUCE's juce_linux_Windowing.cpp is not the text the idle repaint change ${i} was made for")
    endif()
    string(REPLACE "${from_${i}}" "${to_${i}}" text "${text}")
  endforeach()

  # Written only when changed, so that a new configure does not recompile the module.
  file(WRITE ${copy_dir}/native/juce_linux_Windowing.cpp.new "${text}")
  file(COPY_FILE ${copy_dir}/native/juce_linux_Windowing.cpp.new ${copy_dir}/native/juce_linux_Windowing.cpp ONLY_IF_DIFFERENT)
  file(REMOVE ${copy_dir}/native/juce_linux_Windowing.cpp.new)
  file(COPY_FILE ${original} ${copy_dir}/juce_gui_basics.cpp ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_dir}/native/juce_linux_Windowing.cpp)

  # The copy's own folder comes first for its includes, the module's folder for the rest.
  list(REMOVE_ITEM sources ${original})
  set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${sources} ${copy_dir}/juce_gui_basics.cpp)
  set_source_files_properties(${copy_dir}/juce_gui_basics.cpp PROPERTIES COMPILE_OPTIONS "-iquote;${module_dir}")
endfunction()
