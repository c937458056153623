# The windows that create formats: the format wizard and the quick format selection. They sit on
# the model above but live in their own library, so the model links no user-interface code.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
pxb_add_shared_library(pxbformatui Optionswizard.cpp Quickselection.cpp)
set_target_properties(pxbformatui PROPERTIES AUTOMOC ON)
target_link_libraries(pxbformatui
  PUBLIC pxboutputformat Qt6::Widgets
  PRIVATE qorcore pxbplatform pxbtranslation pxbtranslationui pxbeditorlauncher)
