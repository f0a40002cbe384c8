#include "standalone/program/app_host.h"

#include "kit/make_plug.h"

IPlugAPPHost* AppHostInstance = nullptr;

std::unique_ptr<IPlugAPPHost> IPlugAPPHost::Create() {
  std::unique_ptr<IPlugAPPHost> host(new IPlugAPPHost());
  kit::InstanceInfo info;
  info.api = kit::EAPI::kAPIAPP;
  host->mPlug.reset(MakePlug(info));
  host->mProcessor = std::make_unique<kit::AppProcessor>(*host->mPlug);
  AppHostInstance = host.get();
  return host;
}

IPlugAPPHost::~IPlugAPPHost() {
  // The idle timer must not tick into a plug-in that is being destroyed.
  if (mPlug) mPlug->StopIdleTimer();
  if (AppHostInstance == this) AppHostInstance = nullptr;
}

bool IPlugAPPHost::Init() { return true; }

void IPlugAPPHost::OpenEditor(void* /*window*/) {}

void IPlugAPPHost::CloseEditor() {}
