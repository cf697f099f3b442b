# cmake -DINPUT=file -DOUTPUT=header -DNAME=identifier -P embed_text.cmake
# A text file as a C++ string constant, for page code the program runs itself.
file(READ ${INPUT} text)
file(WRITE ${OUTPUT} "#pragma once\n// Generated from ${INPUT}.\ninline constexpr char ${NAME}[] = R\"lumaro_text(${text})lumaro_text\";\n")
