// ESLint's settings for the site's search script (src/web/search/search.js),
// which runs in the visitor's browser as a classic script: its recommended
// rules, and a few that keep it as it is written.
import js from "@eslint/js";

export default [
  js.configs.recommended,
  {
    files: ["src/web/search/*.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "script",
      globals: {window: "readonly", document: "readonly", URL: "readonly",
                URLSearchParams: "readonly"},
    },
    rules: {
      strict: ["error", "global"],
      eqeqeq: "error",
      "no-var": "error",
      "prefer-const": "error",
      "no-implicit-globals": "error",
      "no-shadow": "error",
    },
  },
];
