/* The reserved room for a program's signature, filled in by hkw-sign after linking. Only the magic
   is set here; the rest stays zero until the program is signed. */
__attribute__((used, section(".hkwsig"), aligned(8)))
static const unsigned char hkw_signature_slot[256] = {'H', 'K', 'W', 'S', 'I', 'G', 1, 0};
