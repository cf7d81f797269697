#include "app/program_state.h"

namespace mivo {

std::unique_ptr<SerialPort> OpenPortAt(ProgramState& state, unsigned index, OpenError* error) {
  if (index == 0 && state.demoPort) return state.demoPort();
  return OpenSerialPort(index, state.portTable, error);
}

bool OpenFirstPort(ProgramState& state, OpenError* lastError, std::vector<OpenError>* errors) {
  for (state.currentPortIndex = 0; state.currentPortIndex < 5; ++state.currentPortIndex) {
    OpenError error;
    state.portHandle = OpenPortAt(state, state.currentPortIndex, &error);
    if (state.portHandle) return true;
    if (errors) errors->push_back(error);
    if (lastError && (error.failure != OpenFailure::kNoSuchDevice || lastError->message.empty())) {
      *lastError = error;
    }
  }
  return false;
}

void LoadContext(ProgramState& state) {
  TransferContext& context = state.context;
  context.port = state.portHandle.get();
  context.blockLength = state.settings.bufferLength;
  context.waitTimeMs = state.settings.waitTimeMs;
  context.newBaudRate = state.settings.baudRate;
  context.maxErrors = state.settings.maxCrcErrors;
  context.buffer = state.transferBuffer.data();
}

void RunPortWork(ProgramState& state, const std::function<void()>& work) {
  if (state.runPortWork) {
    state.runPortWork(work);
  } else {
    work();
  }
}

void PrepareContext(ProgramState& state) {
  TransferContext& context = state.context;
  context.port = state.portHandle.get();
  context.cancelRequested = 0;
  context.buffer = state.transferBuffer.data();
  context.blockLength = state.settings.bufferLength;
}

}  // namespace mivo
