# hkw_sign(<target> IDENTIFIER <id>)
# Reserves the signature section in an executable and signs it after every link with the build
# directory's own key (made on first use in build/signing/, never committed). A signed program trusts
# only peers signed with that same key, so every program that talks to another is signed here.
# Checkers hash the whole file at every check, so the debug information and the symbol table move to
# <program>.debug beside it (found there by debuggers through the debug link) before signing.
set(HKW_SIGNING_KEY ${CMAKE_BINARY_DIR}/signing/program-key.pem)

function(hkw_sign target)
  cmake_parse_arguments(ARG "" "IDENTIFIER" "" ${ARGN})
  if(NOT ARG_IDENTIFIER)
    message(FATAL_ERROR "hkw_sign(${target}) needs an IDENTIFIER")
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/sign/SignatureSlot.c)
  add_dependencies(${target} hkw-sign)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    COMMAND hkw-sign --key ${HKW_SIGNING_KEY} --identifier ${ARG_IDENTIFIER} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
