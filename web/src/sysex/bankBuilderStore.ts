import { create } from 'zustand';

/** Whether the bank builder is shown and whether its file is being written. */
export interface BankBuilderState {
  open: boolean;
  building: boolean;
  openBuilder(): void;
  closeBuilder(): void;
  setBuilding(flag: boolean): void;
}

export const useBankBuilderStore = create<BankBuilderState>()((set) => ({
  open: false,
  building: false,
  openBuilder: () => set({ open: true, building: false }),
  closeBuilder: () => set({ open: false, building: false }),
  setBuilding: (flag) => set({ building: flag }),
}));
