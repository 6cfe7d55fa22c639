# Writes the man page torvik.1 from the program's own help texts: help2man
# turns `torvik --help` and `torvik --version` into the page, and each
# command's `--help` and the parameter list of `torvik render
# --help-parameters` are added as sections of it.
#
# cmake -DPROGRAM=path/to/torvik -DHELP2MAN=path/to/help2man -DOUTPUT=torvik.1 -P ManPage.cmake

foreach(variable PROGRAM HELP2MAN OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ManPage.cmake needs -D${variable}=...")
  endif()
endforeach()

function(help_of result)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} failed (${status}): ${error}")
  endif()
  # Preformatted roff: a backslash is written \e, and a line that starts
  # with a dot or a quote would be read as a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The commands, as the top-level help lists them.
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE top RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
string(REGEX REPLACE ".*\n(SUBCOMMANDS|Subcommands):\n" "" listed "${top}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " names "${listed}")
set(commands)
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  list(APPEND commands "${name}")
endforeach()
if(NOT commands)
  message(FATAL_ERROR "no commands found in the help of ${PROGRAM}")
endif()

set(sections "${OUTPUT}.sections")
file(WRITE "${sections}" "[COMMANDS]\n")
foreach(command IN LISTS commands)
  help_of(text ${command} --help)
  file(APPEND "${sections}" ".SS \"torvik ${command}\"\n.nf\n${text}.fi\n")
endforeach()
help_of(parameters render --help-parameters)
file(APPEND "${sections}" "[PARAMETERS]\n.nf\n${parameters}.fi\n")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=an animated fire effect for video"
          "--include=${sections}" "--output=${OUTPUT}" "${PROGRAM}"
  RESULT_VARIABLE status ERROR_VARIABLE error)
file(REMOVE "${sections}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status}): ${error}")
endif()
