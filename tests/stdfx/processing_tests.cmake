# The processing functions of the standard plugin, called through the built stdfx.so with the
# host's Process blocks.
find_package(Threads REQUIRED)
pxb_add_test(stdfx_process_tests
  resize_process_test.cpp
  rotate_process_test.cpp
  color_process_test.cpp
  frame_process_test.cpp
  overimpose_process_test.cpp
  textwatermark_process_test.cpp
  option_range_process_test.cpp
  option_defaults_process_test.cpp
  crop_process_test.cpp)
target_link_libraries(stdfx_process_tests PRIVATE pxbpluginhost pxboptions Threads::Threads)
add_dependencies(stdfx_process_tests stdfx)
