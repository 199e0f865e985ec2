# Linux: SDL2 for the window and input, OpenGL to present, X11 for what SDL
# does not expose, and the dynamic loader for the debug symbol service.
file(GLOB KLYX_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(klyx PRIVATE ${KLYX_PLATFORM_SOURCES})

find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)
target_link_libraries(klyx PUBLIC ${CMAKE_DL_LIBS} SDL2::SDL2 OpenGL::GL X11::X11)
