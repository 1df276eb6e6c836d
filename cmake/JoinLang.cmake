# Joins the text files of resources/lang into one lang.dat.
set(content "")
foreach(p IN LISTS PARTS)
  file(READ ${p} part)
  string(APPEND content "${part}\n")
endforeach()
file(WRITE ${OUT}.tmp "${content}")
file(RENAME ${OUT}.tmp ${OUT})
