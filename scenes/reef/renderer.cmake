# quill_reef: the Deep Reef renderer (DeepReefScene), over the reef world, the engine and the GPU
# layer. Its sources are this folder's *Scene.cpp and *Renderer.cpp files.
file(GLOB reef_renderer_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Scene.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/*Renderer.cpp)
add_library(quill_reef STATIC ${reef_renderer_sources})
quill_target_defaults(quill_reef)
target_include_directories(quill_reef PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quill_reef PUBLIC quill_reef_world quill_engine quill_gpu quill_defaults)
