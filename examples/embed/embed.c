/* A minimal host in C: loads KX_VM by name through the platform loader and finds the exports a
   host drives a program with. Usage: embed [LIBRARY]; exit status 0 when all were found. */
#include <stdio.h>
#include "kx_platform.h"

int main(int argc, char** argv) {
  static const char* const needed[] = {"VM_AllocProgram", "VM_Execute", "VM_PokeProgramMemory", "VM_DeleteProgram"};
  const char* name = argc > 1 ? argv[1] : "KX_VM.dll";
  /* KX_VM.dll names KX_VM.so; without a folder the loader looks beside KX_VM.so, this program and libkxplatform.so. */
  HMODULE vm = LoadLibraryA(name);
  if (!vm) {
    fprintf(stderr, "embed: cannot load %s\n", name);
    return 1;
  }
  int missing = 0;
  for (size_t k = 0; k < sizeof needed / sizeof needed[0]; ++k) {
    const int found = GetProcAddress(vm, needed[k]) != NULL;
    printf("embed: %s %s\n", needed[k], found ? "found" : "missing");
    missing += !found;
  }
  FreeLibrary(vm);
  return missing ? 1 : 0;
}
