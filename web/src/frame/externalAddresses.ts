// The web addresses the program may open or ask. This build has none: a feature whose address
// is empty is left out (no update check, no chip, no link on the credit line).
export const UPDATE_SERVICE_BASE = '';
export const DEVELOPER_PAGE = '';
export const ACCOUNT_PAGE = '';
