// Writes a VST3 bundle's Contents/Resources/moduleinfo.json from the module
// itself: loads it, asks its factory for the factory information and every
// class, and writes them in the file's documented keys as strict JSON.
//
// Usage: kelvorin_vst3_moduleinfo <module .so> <output json> <name> <version>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "formats/vst3/vst3_abi.h"

namespace {

// The interface's text fields are fixed arrays, so the scan is bounded by the array size as well
// as by the first zero byte; a completely filled field is still read correctly.
std::string Field(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n] != 0) ++n;
  return std::string(text, n);
}

// Gives 32 upper-case digits in storage order. The cast to unsigned matters because char is signed
// on x86-64: byte 0xE8 must index 14 and 8, not a negative place.
std::string CidText(const char* cid) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    const auto b = static_cast<unsigned char>(cid[i]);
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Splits at the bars and drops empty parts: "A||B" gives A and B, and an empty text gives an empty
// array. A trailing bar leaves start equal to the size, which substr still accepts.
nlohmann::json SubCategories(const std::string& joined) {
  nlohmann::json list = nlohmann::json::array();
  size_t start = 0;
  while (start <= joined.size()) {
    const size_t bar = joined.find('|', start);
    const std::string part = joined.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!part.empty()) list.push_back(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <module .so> <output json> <name> <version>\n", argv[0]);
    return 2;
  }
  // RTLD_NOW resolves the module's functions at load time, so an unresolved one is reported here
  // through dlerror instead of ending the run in a later call.
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<vst3::ModuleEntryProc>(dlsym(module, "ModuleEntry"));
  auto exit = reinterpret_cast<vst3::ModuleExitProc>(dlsym(module, "ModuleExit"));
  auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(dlsym(module, "GetPluginFactory"));
  // The order of the tests matters: entry runs last, once all three functions are known to exist.
  if (!entry || !exit || !getFactory || !entry(module)) {
    std::fprintf(stderr, "%s: not a VST3 module\n", argv[1]);
    return 1;
  }
  vst3::IPluginFactory* factory = getFactory();
  if (factory == nullptr) {
    std::fprintf(stderr, "%s: no factory\n", argv[1]);
    return 1;
  }
  // Zeroed first, so a field the factory does not fill reads as empty text or a clear flag.
  vst3::PFactoryInfo fi{};
  factory->getFactoryInfo(&fi);
  vst3::IPluginFactory2* factory2 = nullptr;
  // Stays null when the factory has no second interface, which selects the shorter class records
  // below. When it is set, it holds a reference of its own and needs its own release.
  factory->queryInterface(vst3::IPluginFactory2_iid.data(), reinterpret_cast<void**>(&factory2));

  const std::string factoryVendor = Field(fi.vendor, sizeof fi.vendor);
  // The ordered type writes keys in the order they are inserted; the plain json type would sort
  // them.
  nlohmann::ordered_json doc;
  doc["Name"] = argv[3];
  doc["Version"] = argv[4];
  // nlohmann turns a brace list into an object only if every element is a pair led by a string;
  // one element of another shape would make it an array.
  doc["Factory Info"] = {
      {"Vendor", factoryVendor},
      {"URL", Field(fi.url, sizeof fi.url)},
      {"E-Mail", Field(fi.email, sizeof fi.email)},
      {"Flags",
       {{"Unicode", (fi.flags & 16) != 0},
        {"Classes Discardable", (fi.flags & 1) != 0},
        {"Component Non Discardable", (fi.flags & 8) != 0}}},
  };
  nlohmann::ordered_json classes = nlohmann::ordered_json::array();
  for (vst3::int32 i = 0; i < factory->countClasses(); ++i) {
    nlohmann::ordered_json c;
    if (factory2) {
      vst3::PClassInfo2 ci{};
      // A class whose query fails is left out, and the ones after it are still asked.
      if (factory2->getClassInfo2(i, &ci) != vst3::kResultOk) continue;
      c["CID"] = CidText(ci.cid);
      c["Category"] = Field(ci.category, sizeof ci.category);
      c["Name"] = Field(ci.name, sizeof ci.name);
      // A class that names no vendor is the factory's: hosts and the SDK's
      // module-info check read it so, and compare the file with that.
      const std::string vendor = Field(ci.vendor, sizeof ci.vendor);
      c["Vendor"] = vendor.empty() ? factoryVendor : vendor;
      c["Version"] = Field(ci.version, sizeof ci.version);
      c["SDKVersion"] = Field(ci.sdkVersion, sizeof ci.sdkVersion);
      c["Sub Categories"] = SubCategories(Field(ci.subCategories, sizeof ci.subCategories));
      c["Class Flags"] = ci.classFlags;
      c["Cardinality"] = ci.cardinality;
    } else {
      vst3::PClassInfo ci{};
      if (factory->getClassInfo(i, &ci) != vst3::kResultOk) continue;
      c["CID"] = CidText(ci.cid);
      c["Category"] = Field(ci.category, sizeof ci.category);
      c["Name"] = Field(ci.name, sizeof ci.name);
      c["Vendor"] = factoryVendor;
      // The shorter record lacks these values; writing them empty gives the entries the same keys
      // on both paths.
      c["Version"] = "";
      c["SDKVersion"] = "";
      c["Sub Categories"] = nlohmann::json::array();
      c["Class Flags"] = 0;
      c["Cardinality"] = ci.cardinality;
    }
    c["Snapshots"] = nlohmann::json::array();
    classes.push_back(c);
  }
  doc["Classes"] = classes;
  if (factory2) factory2->release();
  factory->release();
  // This is the module's ModuleExit from the lookup above, not the C library's exit, so the
  // program goes on to write the file. Both factory references are given back before it.
  exit();

  // Writing beside the target and renaming replaces it in one step, so a failed write leaves an
  // earlier file intact.
  const std::string out = std::string(argv[2]) + ".tmp";
  {
    // The enclosing block closes the stream, which flushes the text before the rename.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << doc.dump(2) << "\n";
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      return 1;
    }
  }
  if (std::rename(out.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  // The module stays loaded until the process ends: its threads, if any,
  // are gone, but unloading gains nothing here.
  return 0;
}
