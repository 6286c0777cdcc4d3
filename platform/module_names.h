// The file name a Windows module name stands for; shared by the loader and GetModuleHandleA.
#pragma once
#include <string>

namespace kxplatform {

// ".dll" becomes ".so"; a file name without an extension gets ".so", as the Windows loader adds
// ".dll"; a trailing '.' says "no extension" and is dropped.
std::string shared_object_name(const char* name);

}  // namespace kxplatform
