import { configure } from '@testing-library/dom';

// Lazily loaded pages can take a while to arrive on a busy machine; waiting longer for them costs
// nothing when they arrive at once.
configure({ asyncUtilTimeout: 5000 });

// No test may reach the public lyrics service: its address points at a closed local port unless a
// test sets its own fake's address.
window.__OXLE_TEST_OVERRIDES__ = { lyricsBase: 'http://127.0.0.1:9' };
