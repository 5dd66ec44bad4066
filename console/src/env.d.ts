/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly NORVIK_SERVICE_URL?: string;
  readonly NORVIK_SERVICE_KEY?: string;
}
