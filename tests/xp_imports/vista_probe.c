/* Imports GetTickCount64, which Windows XP lacks: the import check must
   refuse this image. Declared here because the build targets XP. */
__declspec(dllimport) unsigned long long __stdcall GetTickCount64(void);

int main(void) { return (int)(GetTickCount64() & 1); }
