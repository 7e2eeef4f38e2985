# cmake -DINPUT=file -DOUTPUT=file -P HkwDigest.cmake: writes the SHA-256 of INPUT, one line.
file(SHA256 ${INPUT} digest)
file(WRITE ${OUTPUT} "${digest}\n")
