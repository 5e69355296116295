// zelk_rc: compiles resource sources into the application's resource file.
//   zelk_rc OUTPUT SOURCE...
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/framework/resource_compiler.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: zelk_rc OUTPUT SOURCE...\n";
    return 2;
  }
  zelk::ResourceStore store;
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream in(path);
    if (!in) {
      std::cerr << "zelk_rc: cannot read " << path << "\n";
      return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    zelk::ResourceCompileResult result = zelk::CompileResourceSource(source, path, folder, store);
    if (!result.ok) {
      std::cerr << result.error << "\n";
      return 1;
    }
  }
  std::vector<uint8_t> bytes = store.Serialize();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "zelk_rc: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
