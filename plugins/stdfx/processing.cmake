# Sources and libraries of the processing functions of the standard plugin.
set(STDFX_PROCESSING_SOURCES
  Fnc_resize.cpp
  Fnc_rotate.cpp
  Fnc_grayscale.cpp
  Fnc_brightness.cpp
  Fnc_overimpose.cpp
  Fnc_frame.cpp)
set(STDFX_PROCESSING_LIBRARIES)
