// The React module compiler is a bundle of its own, loaded the first time a React module is
// shown or tried; the entry module says where it comes from.
import type { CompiledModule } from "./module-document";

interface CompilerModule {
  compileReactModule(source: string): Promise<CompiledModule>;
}

let load: (() => Promise<CompilerModule>) | null = null;
let loading: Promise<CompilerModule> | null = null;

export function provideModuleCompiler(loader: () => Promise<CompilerModule>): void {
  load = loader;
}

export async function compileReactModule(source: string): Promise<CompiledModule> {
  if (!load) throw new Error("模块加载失败");
  // A failed load is tried again on the next use.
  loading ??= load().catch((e: unknown) => {
    loading = null;
    throw e;
  });
  return (await loading).compileReactModule(source);
}
