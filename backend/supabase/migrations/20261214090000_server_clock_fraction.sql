-- The service's clock to the microsecond: a reveal aims at one millisecond, and an answer cut down
-- to whole milliseconds alone would leave up to one of them to chance.
drop function public.server_clock();

create function public.server_clock() returns double precision
language sql volatile
set search_path = ''
as $$
  select extract(epoch from clock_timestamp())::double precision * 1000
$$;

revoke execute on function public.server_clock() from public, anon;
grant execute on function public.server_clock() to authenticated;
