# quor_config: what every target of the project compiles with.
add_library(quor_config INTERFACE)
target_compile_definitions(quor_config INTERFACE QT_NO_KEYWORDS)
if(MSVC)
  target_compile_options(quor_config INTERFACE /W4 /permissive- /Zc:__cplusplus /utf-8
    $<$<BOOL:${QUOR_WARNINGS_AS_ERRORS}>:/WX>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(quor_config INTERFACE -Wall -Wextra -Wpedantic
    $<$<BOOL:${QUOR_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
