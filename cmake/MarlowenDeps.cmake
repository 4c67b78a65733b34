# Every third-party library as one target, so the rest of the build names targets only.

find_package(SQLiteCpp REQUIRED)
find_package(SDL2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

# Debian ships no CMake config for wxWidgets: the find module gives variables only.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(marlowen_wx INTERFACE)
target_include_directories(marlowen_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(marlowen_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(marlowen_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(marlowen_wx INTERFACE ${wxWidgets_LIBRARIES})

add_library(marlowen_sdl2 INTERFACE)
if(TARGET SDL2::SDL2)
  target_link_libraries(marlowen_sdl2 INTERFACE SDL2::SDL2)
else()
  target_include_directories(marlowen_sdl2 SYSTEM INTERFACE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(marlowen_sdl2 INTERFACE ${SDL2_LIBRARIES})
endif()
