# Checks of the source tree and its documentation beside the layer rule.
# No kind by its number outside src/model/ (cmake/KindNumbers.cmake).
add_test(NAME kind_numbers COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                   -P ${PROJECT_SOURCE_DIR}/cmake/KindNumbers.cmake)
# The new-model recipe of docs/contributing.md compiles and gives what it promises.
add_test(NAME contributing_recipe
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${CMAKE_BINARY_DIR}
                 -DCXX=${CMAKE_CXX_COMPILER} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/contributing_recipe
                 -P ${PROJECT_SOURCE_DIR}/cmake/ContributingRecipe.cmake)
# The docs' source paths exist and the README links every page.
add_test(NAME docs_check COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                 -P ${PROJECT_SOURCE_DIR}/cmake/DocsCheck.cmake)
set_tests_properties(kind_numbers contributing_recipe docs_check PROPERTIES LABELS unit)
