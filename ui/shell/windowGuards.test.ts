import { installWindowGuards } from './windowGuards';

it('cancels the context menu, drag-over and drop everywhere, and nothing else', () => {
  installWindowGuards();
  const cancelled = (type: string) => {
    const event = new Event(type, { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  };
  expect(['contextmenu', 'dragover', 'drop', 'click'].map(cancelled)).toEqual([true, true, true, false]);
});
