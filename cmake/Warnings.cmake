# Warnings as errors on our own code; applied per target through pvpad_warnings.
add_library(pvpad_warnings INTERFACE)
target_compile_options(pvpad_warnings INTERFACE -Wall -Wextra -Werror)
