// Thrown values as text. Imports nothing, so that web workers use it too.

/** An error's message, or any other thrown value as text. */
export const errorText = (error) => (error instanceof Error ? error.message : String(error));
