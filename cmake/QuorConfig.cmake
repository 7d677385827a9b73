# quor_config: what every target of the project compiles with. Warnings, and Qt's strict macros so
# that no text changes encoding by accident: every QString is made from a literal on purpose.
add_library(quor_config INTERFACE)
target_compile_definitions(quor_config INTERFACE
  QT_NO_KEYWORDS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY)
if(MSVC)
  target_compile_options(quor_config INTERFACE /W4 /permissive- /Zc:__cplusplus /utf-8
    $<$<BOOL:${QUOR_WARNINGS_AS_ERRORS}>:/WX>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(quor_config INTERFACE -Wall -Wextra -Wpedantic
    $<$<BOOL:${QUOR_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
