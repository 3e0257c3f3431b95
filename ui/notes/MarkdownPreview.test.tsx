import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import MarkdownPreviewDefault, {
  MarkdownPreview,
  type MarkdownPreviewProps,
} from './MarkdownPreview';

afterEach(cleanup);

function renderPreview(props: Partial<MarkdownPreviewProps>) {
  return render(
    <MarkdownPreview
      content=""
      extension="md"
      isMarkdown
      isDark={false}
      showLineNumbers={false}
      wordWrap
      {...props}
    />,
  );
}

const fence = (info: string, code: string) => '```' + info + '\n' + code + '\n```\n';

describe('Markdown', () => {
  it.each([
    ['file:///etc/passwd', ''],
    ['javascript:alert(1)', ''],
    ['JavaScript:alert(1)', ''],
    ['data:text/html,hi', ''],
    ['vbscript:x', ''],
    ['notes.md', 'notes.md'],
    ['#top', '#top'],
    ['../other/notes.md', '../other/notes.md'],
    ['a/b:c', 'a/b:c'],
    ['?q=a:b', '?q=a:b'],
    ['#a:b', '#a:b'],
    ['https://example.com/x', 'https://example.com/x'],
    ['HTTP://EXAMPLE.COM', 'HTTP://EXAMPLE.COM'],
    ['mailto:someone@example.com', 'mailto:someone@example.com'],
    ['irc://irc.example.net/chan', 'irc://irc.example.net/chan'],
    ['ircs://irc.example.net/chan', 'ircs://irc.example.net/chan'],
    ['xmpp:someone@example.com', 'xmpp:someone@example.com'],
  ])('link and image address %s becomes "%s"', (address, expected) => {
    const { container } = renderPreview({ content: `[link](<${address}>) ![pic](<${address}>)` });
    expect(container.querySelector('a')?.getAttribute('href')).toBe(expected);
    // An emptied image address is left out altogether.
    const img = container.querySelector('img') as HTMLImageElement;
    expect(img.getAttribute('src') ?? '').toBe(expected);
    expect(img.getAttribute('alt')).toBe('pic');
  });

  it.each([
    ['<b>bold</b> text', 'b'],
    ['<script>alert(1)</script>', 'script'],
    ['<div onclick="alert(1)">block</div>', 'div div'],
    ['para <img src="x" onerror="alert(1)">', 'img'],
    ['<a href="javascript:alert(1)">x</a>', 'a'],
  ])('raw HTML %s is shown as literal text', (html, selector) => {
    const { container } = renderPreview({ content: html });
    expect(container.querySelector(`.markdown-preview ${selector}`)).toBeNull();
    expect(container.textContent).toContain(html);
  });

  it('renders CommonMark without extensions', () => {
    const content = [
      '# Title',
      '',
      '| a | b |',
      '| - | - |',
      '| 1 | 2 |',
      '',
      '- [ ] task',
      '',
      '~~gone~~ and https://example.com and <https://auto.example>',
    ].join('\n');
    const { container } = renderPreview({ content });
    expect(container.querySelector('h1')?.textContent).toBe('Title');
    expect(container.querySelector('table')).toBeNull();
    expect(container.querySelector('input')).toBeNull();
    expect(container.querySelector('del')).toBeNull();
    expect(container.textContent).toContain('~~gone~~');
    const links = [...container.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(links).toEqual(['https://auto.example']); // the CommonMark autolink only
  });

  it('highlights a py fence in a div block and drops one trailing line break', () => {
    const { container } = renderPreview({ content: fence('py', 'def f():\n    return 1\n') });
    const block = container.querySelector('.markdown-preview-block') as HTMLElement;
    expect(block.tagName).toBe('DIV');
    expect(block.querySelectorAll('.token').length).toBeGreaterThan(0);
    expect(block.textContent).toBe('def f():\n    return 1\n');
    expect(block.style.borderRadius).toBe('8px');
    expect(block.style.fontSize).toBe('13px');
  });

  it('shows a toml fence plain in the block layout, and an untagged fence as plain code', () => {
    const { container } = renderPreview({
      content: fence('toml', 'key = "value"') + '\n' + fence('', 'def f(): pass'),
    });
    const blocks = container.querySelectorAll('.markdown-preview-block');
    expect(blocks).toHaveLength(1);
    expect(blocks[0].textContent).toBe('key = "value"');
    expect(blocks[0].querySelector('.token')).toBeNull();
    const plain = [...container.querySelectorAll('pre > code')].find(
      (c) => !c.closest('.markdown-preview-block'),
    );
    expect(plain?.textContent).toBe('def f(): pass\n');
    expect(plain?.querySelector('.token')).toBeNull();
  });

  it('keeps inline code a plain code element', () => {
    const { container } = renderPreview({ content: 'call `f(x)` now' });
    expect(container.querySelector('p > code')?.textContent).toBe('f(x)');
    expect(container.querySelector('.markdown-preview-block')).toBeNull();
  });

  it('wraps long lines in fences only with word wrap', () => {
    for (const wordWrap of [true, false]) {
      const { container } = renderPreview({ content: fence('js', 'let a = 1;'), wordWrap });
      const code = container.querySelector('.markdown-preview-block code') as HTMLElement;
      expect(code.style.whiteSpace).toBe(wordWrap ? 'pre-wrap' : 'pre');
      cleanup();
    }
  });

  it('uses a light and a dark palette', () => {
    const background = (isDark: boolean) => {
      const { container } = renderPreview({ content: fence('js', 'x'), isDark });
      const block = container.querySelector('.markdown-preview-block') as HTMLElement;
      const value = block.style.background;
      cleanup();
      return value;
    };
    expect(background(true)).not.toBe(background(false));
  });
});

describe('language names', () => {
  const highlighted = ['bash', 'css', 'html', 'javascript', 'js', 'json', 'markdown', 'md',
    'python', 'py', 'rust', 'rs', 'sql', 'tsx', 'typescript', 'ts', 'yaml', 'yml'];
  const plain = ['toml', 'jsx', 'txt', 'ini', 'csv', 'log', 'MD', 'JS', 'Py', 'xml', 'sh',
    'markup', 'constructor', '__proto__'];
  const sample = 'a = "b" // c\n<x y="1">{z}</x>\nfn main() { let q = 1; }';

  const cases: [string, boolean][] = [
    ...highlighted.map((n): [string, boolean] => [n, true]),
    ...plain.map((n): [string, boolean] => [n, false]),
  ];

  it.each(cases)(
    '%s highlighted: %s',
    (name, expected) => {
      const { container } = renderPreview({ isMarkdown: false, extension: name, content: sample });
      expect(container.querySelector('.token') !== null).toBe(expected);
      expect(container.textContent).toContain('fn main()');
    },
  );
});

describe('code listing', () => {
  it('shows README.MD as a listing, not as Markdown', () => {
    const content = '# Title\n\n<b>bold</b> [x](file:///etc/passwd)';
    const { container } = renderPreview({ isMarkdown: false, extension: 'MD', content });
    expect(container.querySelector('h1')).toBeNull();
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('a')).toBeNull();
    expect(container.querySelector('.token')).toBeNull();
    const listing = container.querySelector('.markdown-preview-listing pre') as HTMLElement;
    expect(listing.textContent).toBe(content);
    expect(listing.style.padding).toBe('24px');
    expect(listing.style.fontSize).toBe('14px');
  });

  it('numbers lines in the secondary text colour at full opacity, in both palettes', () => {
    for (const isDark of [false, true]) {
      const { container } = renderPreview({
        isMarkdown: false,
        extension: 'py',
        content: 'a = 1\n# comment\nb = 2',
        showLineNumbers: true,
        isDark,
      });
      const numbers = [
        ...container.querySelectorAll<HTMLElement>('.react-syntax-highlighter-line-number'),
      ];
      expect(numbers.map((n) => n.textContent)).toEqual(['1', '2', '3']);
      for (const n of numbers) {
        expect(n.style.color).toBe('var(--win-text-secondary)');
        expect(n.style.opacity).toBe('1');
        expect(n.style.minWidth).toBe('2em');
        expect(n.style.textAlign).toBe('left');
        expect(n.style.marginRight).toBe('0.5em');
        expect(n.style.userSelect).toBe('none');
      }
      cleanup();
    }
  });

  it('follows the line-number and word-wrap switches', () => {
    const content = 'first line\nsecond line';
    const { container, rerender } = renderPreview({ isMarkdown: false, extension: 'txt', content });
    const pre = () => container.querySelector('.markdown-preview-listing pre') as HTMLElement;
    expect(container.querySelector('.react-syntax-highlighter-line-number')).toBeNull();
    expect(pre().style.whiteSpace).toBe('pre-wrap');
    const line = pre().querySelector('code > span') as HTMLElement;
    expect(line.style.wordBreak).toBe('break-all');
    expect(line.style.whiteSpace).toBe('pre-wrap');

    rerender(
      <MarkdownPreview content={content} extension="txt" isMarkdown={false} isDark={false}
        showLineNumbers wordWrap={false} />,
    );
    expect(pre().style.whiteSpace).toBe('pre');
    const unwrapped = pre().querySelector('code > span') as HTMLElement;
    expect(unwrapped.style.whiteSpace).toBe('pre');
    expect(unwrapped.style.wordBreak).not.toBe('break-all');
    expect(container.querySelectorAll('.react-syntax-highlighter-line-number')).toHaveLength(2);
  });

  it('is the default export for lazy loading', () => {
    expect(MarkdownPreviewDefault).toBe(MarkdownPreview);
  });
});
