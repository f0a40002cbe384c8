#include "formats/vst3/vst3_factory.h"

#include <atomic>
#include <cstring>
#include <string>
#include <mutex>
#include <new>

#include "common/kept_object.h"
#include "formats/vst3/vst3_component.h"
#include "formats/vst3/vst3_executor.h"
#include "formats/vst3/vst3_text.h"

namespace vst3 {
namespace {

// The class description, filled once per process.
struct ClassDescription {
  PFactoryInfo factory{};
  PClassInfo2 info2{};
  PClassInfoW infoW{};
};

ClassDescription MakeDescription() {
  ClassDescription d;
  // The vendor is the maker's name the plug-in gives the kit (a test holds
  // the two equal); the project has no web address or e-mail address yet.
  const std::string vendor = kVendorName;
  CopyChar8(d.factory.vendor, sizeof d.factory.vendor, vendor);
  CopyChar8(d.factory.url, sizeof d.factory.url, "");
  CopyChar8(d.factory.email, sizeof d.factory.email, "");
  d.factory.flags = kFactoryUnicode;

  std::memcpy(d.info2.cid, kKelvorinClassId.bytes, 16);
  d.info2.cardinality = kManyInstances;
  CopyChar8(d.info2.category, sizeof d.info2.category, kClassCategory);
  CopyChar8(d.info2.name, sizeof d.info2.name, kClassName);
  d.info2.classFlags = kClassFlags;
  CopyChar8(d.info2.subCategories, sizeof d.info2.subCategories, kSubCategories);
  CopyChar8(d.info2.vendor, sizeof d.info2.vendor, "");
  CopyChar8(d.info2.version, sizeof d.info2.version, kClassVersion);
  CopyChar8(d.info2.sdkVersion, sizeof d.info2.sdkVersion, kSdkVersion);

  std::memcpy(d.infoW.cid, kKelvorinClassId.bytes, 16);
  d.infoW.cardinality = kManyInstances;
  CopyChar8(d.infoW.category, sizeof d.infoW.category, kClassCategory);
  CopyUtf16(d.infoW.name, 64, kClassName);
  d.infoW.classFlags = kClassFlags;
  CopyChar8(d.infoW.subCategories, sizeof d.infoW.subCategories, kSubCategories);
  CopyUtf16(d.infoW.vendor, 64, "");
  CopyUtf16(d.infoW.version, 64, kClassVersion);
  CopyUtf16(d.infoW.sdkVersion, 64, kSdkVersion);
  return d;
}

class Factory final : public IPluginFactory3 {
 public:
  Factory() : mDesc(MakeDescription()) {}

  tresult queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    if (SameUid(iid, FUnknown_iid) || SameUid(iid, IPluginFactory_iid) || SameUid(iid, IPluginFactory2_iid) ||
        SameUid(iid, IPluginFactory3_iid)) {
      addRef();
      *obj = static_cast<IPluginFactory3*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++mRefs; }
  // The factory outlives its references: it is never deleted.
  uint32 release() override {
    uint32 r = mRefs.load();
    while (r > 0 && !mRefs.compare_exchange_weak(r, r - 1)) {
    }
    return r > 0 ? r - 1 : 0;
  }

  tresult getFactoryInfo(PFactoryInfo* info) override {
    if (info == nullptr) return kInvalidArgument;
    *info = mDesc.factory;
    return kResultOk;
  }
  int32 countClasses() override { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) override {
    if (info == nullptr || index != 0) return kInvalidArgument;
    std::memcpy(info->cid, mDesc.info2.cid, 16);
    info->cardinality = mDesc.info2.cardinality;
    std::memcpy(info->category, mDesc.info2.category, sizeof info->category);
    std::memcpy(info->name, mDesc.info2.name, sizeof info->name);
    return kResultOk;
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) override {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = mDesc.info2;
    return kResultOk;
  }
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = mDesc.infoW;
    return kResultOk;
  }
  tresult setHostContext(FUnknown*) override { return kResultOk; }

  tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!SameUid(cid, kKelvorinClassId)) return kNoInterface;
    Vst3Component* component = Vst3Component::Create();
    if (component == nullptr) return kInternalError;
    // The new object holds one reference; the interface asked for adds one.
    const tresult r = component->queryInterface(iid, obj);
    component->release();
    return r;
  }

 private:
  std::atomic<uint32> mRefs{0};
  const ClassDescription mDesc;
};

vzor::KeptObject<Factory> gFactory;

}  // namespace

IPluginFactory* AcquireFactory() {
  // Two threads' first calls may both make one; only one is kept.
  Factory& factory = gFactory.Get();
  factory.addRef();
  return &factory;
}

void ModuleReleased() {
  // Only when the host holds nothing of the module any more: no instance
  // (so no executor thread) and no reference to the factory.
  if (Vst3Component::LiveCount() != 0 || Executor::Running()) return;
  IPluginFactory* factory = AcquireFactory();
  const uint32 others = factory->release();
  if (others != 0) return;
  vzor::FreeKeptObjects();
}

}  // namespace vst3
