# Windows: debug help for symbols, OpenGL and GDI to present, the window
# system, Windows Sockets, the IP helper for the routing table, the
# multimedia timer for precise waits on systems without high-resolution
# timers, and the cryptography primitives for the system's random source.
file(GLOB KLYX_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(klyx PRIVATE ${KLYX_PLATFORM_SOURCES})

target_link_libraries(klyx PUBLIC dbghelp opengl32 gdi32 user32 ws2_32 iphlpapi winmm bcrypt)
