import { configure } from '@testing-library/dom';

// Lazily loaded pages can take a while to arrive on a busy machine; waiting longer for them costs
// nothing when they arrive at once.
configure({ asyncUtilTimeout: 5000 });
