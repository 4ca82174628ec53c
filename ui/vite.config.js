import { readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// Build settings come from one file: the one CMake generates (QV_BUILD_SETTINGS),
// or the repository's development values. Only the keys the page needs pass on.
const SETTING_FORMS = {
  hash_salt: /^[0-9a-f]{64}$/,
  config_passphrase: /^[0-9a-f]{70}$/,
  staff_digest: /^[0-9a-f]{128}$/,
}

function readBuildSettings() {
  const file = process.env.QV_BUILD_SETTINGS
    || fileURLToPath(new URL('../config/build-settings.dev.json', import.meta.url))
  const raw = JSON.parse(readFileSync(file, 'utf8'))
  const settings = {}
  for (const [key, form] of Object.entries(SETTING_FORMS)) {
    if (typeof raw[key] !== 'string' || !form.test(raw[key])) {
      throw new Error(`build setting ${key} in ${file} is missing or malformed`)
    }
    settings[key] = raw[key]
  }
  return { file, settings }
}

function buildSettingsModule() {
  const id = 'virtual:build-settings'
  const resolved = '\0' + id
  let loaded
  return {
    name: 'quorvane-build-settings',
    buildStart() {
      loaded = readBuildSettings()
      this.addWatchFile(loaded.file)
    },
    resolveId(source) {
      return source === id ? resolved : null
    },
    load(source) {
      if (source !== resolved) return null
      loaded ??= readBuildSettings()
      return `export default Object.freeze(${JSON.stringify(loaded.settings)})`
    },
  }
}

export default defineConfig({
  plugins: [vue(), buildSettingsModule()],
  base: './',
  resolve: {
    alias: {
      '@': fileURLToPath(new URL('./src', import.meta.url)),
      '@shell': fileURLToPath(new URL('../shell/js/index.js', import.meta.url)),
      '@shell-fake': fileURLToPath(new URL('../shell/js/fake.js', import.meta.url)),
    },
  },
  clearScreen: false,
  server: {
    port: 1420,
    strictPort: true,
    fs: { allow: ['..'] },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 900,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.js', 'tests/**/*.test.js'],
    restoreMocks: true,
    setupFiles: ['tests/support/pending_timers.js'],
    // Page tests mount the whole application: slow on a machine busy with other builds.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // Console lines of the stores show only for failing tests.
    silent: 'passed-only',
  },
})
