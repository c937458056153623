# Sources and libraries of the processing functions of the standard plugin.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)

set(STDFX_PROCESSING_SOURCES
  Fnc_resize.cpp
  Fnc_rotate.cpp
  Fnc_grayscale.cpp
  Fnc_brightness.cpp
  Fnc_overimpose.cpp
  Fnc_frame.cpp
  Fnc_crop.cpp
  fx_common.cpp
  fx_resize_shrink.cpp
  fx_resize_enlarge.cpp
  fx_textwatermark_font.cpp
  fx_textwatermark_loader.cpp)
set(STDFX_PROCESSING_LIBRARIES pxbplatform ${CMAKE_DL_LIBS})

# The results are defined to the last bit in single and double precision: no fused multiply-add.
# Square roots need not set errno, so that their loops vectorise.
set_source_files_properties(${STDFX_PROCESSING_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-ffp-contract=off;-fno-math-errno")
