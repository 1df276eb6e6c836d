# Runs make_corpus.py (cmake -P, so the corpus is remade on every build of fuzz_corpus).
find_program(PYTHON3 python3 REQUIRED)
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${PYTHON3} ${SRC}/tests/fuzz/make_corpus.py ${SRC} ${CONFIG} ${OUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_corpus.py failed (${rc})")
endif()
