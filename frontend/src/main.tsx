import { askStartCalls } from './earlyCalls';

askStartCalls();
void import('./mount');
